// The trades import.
#pragma once
