// The checks on an export message's body, as plain functions of their input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller.h"
#include "export_file.h"

namespace tarvo {

inline constexpr const char* exportMessageName = "exportChart";
// "data" must be shorter than this; the longest text that also decodes (39,999,996 characters)
// gives 29,999,997 bytes.
inline constexpr std::size_t exportDataLimit = 40'000'000;

// The whole name matches ^(?:BINANCE|OKX|EQUITY)_[A-Z0-9]+_[0-9]+[smhdwM]_[0-9]+[.](png|csv|xlsx)$
// and nothing follows it, not even a line break.
bool isExportName(std::string_view name);

// Standard base64, strictly: the 64-letter alphabet, "=" padding, a length that is a multiple
// of four, nothing else (no blanks, line breaks or data URL prefix). The empty text is no bytes.
std::optional<std::vector<unsigned char>> decodeBase64(std::string_view text);

// A body that is a map of texts with a valid "name" and a "data" text under the limit that
// decodes: the file to offer. Other keys are ignored; anything else is refused whole.
std::optional<ExportFile> checkExportBody(const MessageBody& body);

}  // namespace tarvo
