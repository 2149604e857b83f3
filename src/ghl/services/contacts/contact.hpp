#pragma once
// The CRM contact and the two answers that carry contacts. A contact only
// flows from a CRM answer into a front-end result; dates stay the CRM's text.
// The CRM documents the id as optional: a contact asked for by its id is
// shown without one, while a list leaves such a contact out (its rows are
// keyed by id).

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ghl/services/contacts/channels.hpp"
#include "ghl/services/contacts/custom_field.hpp"
#include "ghl/services/contacts/fields.hpp"
#include "ghl/services/contacts/meta.hpp"
#include "ghl/services/conversations/record_codecs.hpp"
#include "json/record.hpp"

namespace kz::ghl {

struct GhlContact {
  OptText id;
  OptText location_id;
  OptText first_name;
  OptText last_name;
  OptText name;
  OptText email;
  OptText phone;
  OptText company_name;
  OptText website;
  OptText source;
  OptText date_of_birth;
  OptText address1;
  OptText city;
  OptText state;
  OptText country;
  OptText postal_code;
  OptText timezone;
  std::optional<bool> dnd;
  std::optional<GhlDndSettings> dnd_settings;
  OptTexts tags;
  std::optional<std::vector<GhlCustomFieldValue>> custom_fields;
  OptText assigned_to;
  OptTexts followers;
  std::optional<std::vector<GhlAdditionalEmail>> additional_emails;
  std::optional<std::vector<GhlAdditionalPhone>> additional_phones;
  OptText business_id;
  OptText date_added;
  OptText date_updated;
  OptText last_activity;
  OptText type;
  std::optional<GhlAttributionSource> attribution_source;
  std::optional<GhlAttributionSource> last_attribution_source;
  bool operator==(const GhlContact&) const = default;
};

constexpr auto describe(json::tag<GhlContact>) {
  using C = GhlContact;
  using json::field;
  return json::record<C>(
      "GhlContact", field("id", &C::id), field("locationId", &C::location_id), field("firstName", &C::first_name),
      field("lastName", &C::last_name), field("name", &C::name), field("email", &C::email), field("phone", &C::phone),
      field("companyName", &C::company_name), field("website", &C::website), field("source", &C::source),
      field("dateOfBirth", &C::date_of_birth), field("address1", &C::address1), field("city", &C::city),
      field("state", &C::state), field("country", &C::country), field("postalCode", &C::postal_code),
      field("timezone", &C::timezone), field("dnd", &C::dnd), field("dndSettings", &C::dnd_settings),
      field("tags", &C::tags),
      field("customFields", &C::custom_fields,
            json::OptionalOf<std::vector<GhlCustomFieldValue>, json::IdentifiedListOf<GhlCustomFieldValue>>{}),
      field("assignedTo", &C::assigned_to), field("followers", &C::followers),
      field("additionalEmails", &C::additional_emails, OptionalTextOrRecordList<GhlAdditionalEmail>{}),
      field("additionalPhones", &C::additional_phones, OptionalTextOrRecordList<GhlAdditionalPhone>{}),
      field("businessId", &C::business_id), field("dateAdded", &C::date_added), field("dateUpdated", &C::date_updated),
      field("lastActivity", &C::last_activity), field("type", &C::type),
      field("attributionSource", &C::attribution_source), field("lastAttributionSource", &C::last_attribution_source));
}

// The answer of the contact request.
struct GhlContactResponse {
  std::optional<GhlContact> contact;
  OptText matching_field;
  bool operator==(const GhlContactResponse&) const = default;
};

constexpr auto describe(json::tag<GhlContactResponse>) {
  using R = GhlContactResponse;
  return json::record<R>("GhlContactResponse", json::field("contact", &R::contact),
                         json::field("matchingField", &R::matching_field));
}

// The answer of the contact search. A deque holds a long list without the
// spare capacity and the copy of a growing vector. A contact without an id is
// left out, and a missing list is an empty one: the CRM documents both.
struct GhlContactsResponse {
  std::deque<GhlContact> contacts;
  std::optional<GhlMeta> meta;
  std::optional<std::int64_t> total;
  std::optional<std::int64_t> count;
  bool operator==(const GhlContactsResponse&) const = default;
};

constexpr auto describe(json::tag<GhlContactsResponse>) {
  using R = GhlContactsResponse;
  return json::record<R>(
      "GhlContactsResponse",
      json::defaulted("contacts", &R::contacts, json::NullAsEmpty<json::IdentifiedListOf<GhlContact, std::deque>>{}),
      json::field("meta", &R::meta), json::field("total", &R::total), json::field("count", &R::count));
}

}  // namespace kz::ghl
