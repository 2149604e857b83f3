/*
 * Turns a method, a path pattern and identifiers into a request, or into the error that an
 * identifier raised.
 */
#include "ghl/services/command.hpp"

namespace kz::ghl {

Result<GhlRequest, GhlError> crm_request(net::Method method, std::string_view pattern,
                                         std::initializer_list<std::string_view> ids) {
  // With no identifiers, the pattern is used unchanged as the whole path.
  if (ids.size() == 0) return GhlRequest::from_path(method, pattern);
  auto path = path_with_ids(pattern, ids);
  if (!path) return err(std::move(path).error());
  return GhlRequest::create(method, std::move(path).value());
}

}  // namespace kz::ghl
