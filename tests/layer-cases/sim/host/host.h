// The host.
#pragma once
