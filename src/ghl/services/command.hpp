#pragma once
// The one sequence of every CRM command: one request, the client for the
// location, the send, the status check, the answer read by its record and the
// result written. A command supplies only its request (method, path with its
// identifiers, query pairs, body) and its answer record; the rest is here.
//
//   return run_crm_command<GhlContactResponse>(factory, location_id, [&] {
//     return crm_request(net::Method::Get, "/contacts/{}", {contact_id});
//   });

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "ghl/client_factory.hpp"
#include "ghl/core/client.hpp"
#include "ghl/core/error.hpp"
#include "json/json.hpp"
#include "util/limits.hpp"
#include "util/result.hpp"

namespace kz::ghl {

// A request for a path pattern whose every "{}" is replaced by the next
// identifier, each as exactly one percent-encoded segment. No query, no body.
Result<GhlRequest, GhlError> crm_request(net::Method method, std::string_view pattern,
                                         std::initializer_list<std::string_view> ids = {});

// The same with a JSON body written by the record's writer (present keys only).
template <class Body, class C = json::Codec<Body>>
Result<GhlRequest, GhlError> crm_request(net::Method method, std::string_view pattern,
                                         std::initializer_list<std::string_view> ids, const Body& body) {
  auto r = crm_request(method, pattern, ids);
  if (!r) return r;
  return GhlRequest::with_json_body<Body, C>(std::move(r).value(), body);
}

// Writes a result for the front end into a buffer sized once from the answer
// it came from: such a result is about as long as its answer, and growing a
// large text by doubling would hold two copies of it at once. A result longer
// than the page is handed is refused, and writing stops there.
template <class T, class C = json::Codec<T>>
Result<std::string, GhlError> write_result(const T& v, std::size_t answer_size, std::size_t limit = kMaxAnswerBytes) {
  auto out = json::to_json_within<T, C>(v, limit, answer_size + answer_size / 4 + 64);
  if (!out) return err(GhlError::other(result_too_large_text(limit)));
  return std::move(*out);
}

// The answer record handed on unchanged.
struct AsAnswer {
  template <class A>
  A&& operator()(A&& a) const {
    return std::forward<A>(a);
  }
};

// The request that `make` builds, then the client for the location, the send
// and the status check. The request comes first: an identifier it refuses or
// a file that does not decode ends the command before the account server is
// asked for a token. Gives the whole body of a 2xx answer.
template <class Make>
Result<std::string, GhlError> crm_exchange(GhlClientFactory& factory, const std::string& location_id, Make&& make) {
  Result<GhlRequest, GhlError> request = make();
  if (!request) return err(std::move(request).error());
  auto client = client_for_location(factory, location_id);
  if (!client) return err(std::move(client).error());
  auto sent = send_ghl_request(*client, *request);
  if (!sent) return err(std::move(sent).error());
  auto status = check_status(sent->status, sent->body);
  if (!status) return err(std::move(status).error());
  return std::move(sent->body);
}

// The whole sequence. The answer is decoded as Answer (by codec C), the body
// released, and `to_result` of the answer written as the command's JSON result.
template <class Answer, class C = json::Codec<Answer>, class Make, class ToResult = AsAnswer>
Result<std::string, GhlError> run_crm_command(GhlClientFactory& factory, const std::string& location_id, Make&& make,
                                              ToResult to_result = {}) {
  auto body = crm_exchange(factory, location_id, std::forward<Make>(make));
  if (!body) return err(std::move(body).error());
  std::size_t size = body->size();
  auto answer = decode_json<Answer, C>(*body);
  std::string().swap(*body);
  if (!answer) return err(std::move(answer).error());
  auto result = to_result(std::move(answer).value());
  return write_result(result, size);
}

}  // namespace kz::ghl
