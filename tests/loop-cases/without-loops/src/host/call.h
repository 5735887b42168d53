// The study's call, named like one of the simulator.
#pragma once
