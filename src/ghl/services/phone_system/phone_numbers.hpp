#pragma once
// A location's phone numbers. The CRM answers in two shapes, the list at the
// top or under "data"; both are read in full and the top one wins.

#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace kz::ghl {

struct GhlPhoneCapabilities {
  std::optional<bool> voice;
  std::optional<bool> sms;
  std::optional<bool> mms;
  bool operator==(const GhlPhoneCapabilities&) const = default;
};

constexpr auto describe(json::tag<GhlPhoneCapabilities>) {
  using C = GhlPhoneCapabilities;
  return json::record<C>("GhlPhoneCapabilities", json::field("voice", &C::voice), json::field("sms", &C::sms),
                         json::field("mms", &C::mms));
}

// The API version the app speaks documents `sid` as optional, and its
// examples leave it out; the front end keys numbers by `phoneNumber`.
struct GhlPhoneNumber {
  std::optional<std::string> sid;
  std::optional<std::string> phone_number;
  std::optional<std::string> friendly_name;
  std::optional<std::string> location_id;
  std::optional<std::string> sub_account_sid;
  std::optional<GhlPhoneCapabilities> capabilities;
  std::optional<std::string> type;
  std::optional<std::string> availability_status;
  bool operator==(const GhlPhoneNumber&) const = default;
};

constexpr auto describe(json::tag<GhlPhoneNumber>) {
  using P = GhlPhoneNumber;
  return json::record<P>("GhlPhoneNumber", json::field("sid", &P::sid), json::field("phoneNumber", &P::phone_number),
                         json::field("friendlyName", &P::friendly_name), json::field("locationId", &P::location_id),
                         json::field("subAccountSid", &P::sub_account_sid),
                         json::field("capabilities", &P::capabilities), json::field("type", &P::type),
                         json::field("availabilityStatus", &P::availability_status));
}

struct GhlPhoneNumbersData {
  std::vector<GhlPhoneNumber> numbers;
};

constexpr auto describe(json::tag<GhlPhoneNumbersData>) {
  return json::record<GhlPhoneNumbersData>("DataPayload", json::field("numbers", &GhlPhoneNumbersData::numbers));
}

struct GhlPhoneNumbersRaw {
  std::optional<std::vector<GhlPhoneNumber>> numbers;
  std::optional<GhlPhoneNumbersData> data;
};

constexpr auto describe(json::tag<GhlPhoneNumbersRaw>) {
  using R = GhlPhoneNumbersRaw;
  return json::record<R>("Raw", json::field("numbers", &R::numbers), json::field("data", &R::data));
}

// The chosen list.
struct GhlPhoneNumbersResponse {
  std::vector<GhlPhoneNumber> numbers;
  bool operator==(const GhlPhoneNumbersResponse&) const = default;
};

// What the front end gets.
struct GhlPhoneNumbersResult {
  std::vector<GhlPhoneNumber> phone_numbers;
  bool operator==(const GhlPhoneNumbersResult&) const = default;
};

constexpr auto describe(json::tag<GhlPhoneNumbersResult>) {
  return json::record<GhlPhoneNumbersResult>("GhlPhoneNumbersResult",
                                             json::field("phoneNumbers", &GhlPhoneNumbersResult::phone_numbers));
}

}  // namespace kz::ghl

template <>
struct kz::json::Codec<kz::ghl::GhlPhoneNumbersResponse> {
  template <class Src>
  static void read(Src& src, kz::ghl::GhlPhoneNumbersResponse& out) {
    kz::ghl::GhlPhoneNumbersRaw raw;
    Codec<kz::ghl::GhlPhoneNumbersRaw>::read(src, raw);
    if (raw.numbers) out.numbers = std::move(*raw.numbers);
    else if (raw.data) out.numbers = std::move(raw.data->numbers);
    // Judged after the whole value was read, so the message names no place.
    else throw ReadError{missing_field_text("data")};
  }
  static void write(Writer& w, const kz::ghl::GhlPhoneNumbersResponse& v) {
    Codec<std::vector<kz::ghl::GhlPhoneNumber>>::write(w, v.numbers);
  }
};
