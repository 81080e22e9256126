#pragma once

// What the wizard and the tool start with where nothing is stored or given:
// the one table of such values.
namespace core::defaults {

inline constexpr const char* Server = "localhost";
inline constexpr const char* Port = "3306";
inline constexpr const char* Separator = ",";

// Seconds. The wizard's export waits as long on the server as the wizard
// always has; the tool gives up connecting sooner, so a script is not held
// for over an hour by a server that does not answer.
inline constexpr int ExportConnectTimeout = 5000;
inline constexpr int ExportReadTimeout = 5000;
inline constexpr int ToolConnectTimeout = 15;
// The short database work of the pages: test, listing, preview.
inline constexpr int PageConnectTimeout = 15;
inline constexpr int PageReadTimeout = 30;

}  // namespace core::defaults
