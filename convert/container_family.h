#pragma once
// The container family of a file extension (any case): mpeg -> mpg; wma,
// asf -> wmv; ts, m2t, m2ts, mts -> mpegts; any other extension is its own
// family (lower-cased).
#include <string>

std::string GetContainerFamily(const std::string& extension);
