// Names of the settings under Application Settings that the installation
// writes and the start-up reads.
#pragma once

namespace qm::installation {

inline constexpr const char* kFormPathValue = "FormPath";
inline constexpr const char* kTableTypeValue = "ADSTableType";

}  // namespace qm::installation
