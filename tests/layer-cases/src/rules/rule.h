// A rule.
#pragma once
