// The review.
#pragma once
