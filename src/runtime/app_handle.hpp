#pragma once
// What command bodies may ask of the running application (the `app`
// argument): open a URL in the user's default handler, send an event to the
// page. The shell implements it; services see only this.

#include <string>
#include <string_view>

#include "util/result.hpp"

namespace kz::runtime {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Opens the URL with the system's default handler; the error is a display text.
  virtual Result<Unit, std::string> open_url(const std::string& url) = 0;
  // Sends an event with a JSON payload to every listener of the page.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

}  // namespace kz::runtime
