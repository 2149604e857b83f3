#pragma once
// Short names for the member kinds the contact records repeat.

#include <optional>
#include <string>
#include <vector>

namespace kz::ghl {

using OptText = std::optional<std::string>;
using OptTexts = std::optional<std::vector<std::string>>;

}  // namespace kz::ghl
