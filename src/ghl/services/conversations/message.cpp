#include "ghl/services/conversations/message.hpp"

#include "json/lenient.hpp"

namespace kz::ghl {

// Finds the first e-mail id in a message meta's e-mail block. A non-object, a missing or
// unreadable list, an empty list or an empty first text all give none.
std::optional<std::string> first_email_message_id(const json::Value& email) {
  if (!email.is_object()) return std::nullopt;
  auto first_of = [](const json::Value& block) -> std::optional<std::string> {
    const json::Value* ids = block.find("messageIds");
    if (!ids) return std::nullopt;
    auto list = json::lenient_text_list(*ids);
    if (!list || list->empty() || list->front().empty()) return std::nullopt;
    return list->front();
  };
  // The block's own messageIds come first; the nested email object is looked at only when the
  // outer list yields nothing.
  if (auto id = first_of(email)) return id;
  const json::Value* nested = email.find("email");
  if (nested && nested->is_object()) return first_of(*nested);
  return std::nullopt;
}

}  // namespace kz::ghl
