// The panel.
#pragma once
