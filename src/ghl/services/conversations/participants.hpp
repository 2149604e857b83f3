#pragma once
// A conversation's participants and the sentences of a recording's transcript.

#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace kz::ghl {

struct GhlConversationParticipant {
  std::optional<std::string> user_id;
  std::optional<std::string> name;
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> type;
  bool operator==(const GhlConversationParticipant&) const = default;
};

constexpr auto describe(json::tag<GhlConversationParticipant>) {
  using P = GhlConversationParticipant;
  return json::record<P>("GhlConversationParticipant", json::field("userId", &P::user_id),
                         json::field("name", &P::name), json::field("email", &P::email),
                         json::field("phone", &P::phone), json::field("type", &P::type));
}

struct GhlConversationParticipantsResponse {
  std::optional<std::vector<GhlConversationParticipant>> participants;
  bool operator==(const GhlConversationParticipantsResponse&) const = default;
};

constexpr auto describe(json::tag<GhlConversationParticipantsResponse>) {
  using R = GhlConversationParticipantsResponse;
  return json::record<R>("GhlConversationParticipantsResponse", json::field("participants", &R::participants));
}

// Every figure is a float, the indexes included; they pass through unchanged.
struct GhlTranscriptSentence {
  std::optional<double> media_channel;
  std::optional<double> sentence_index;
  std::optional<double> start_time;
  std::optional<double> end_time;
  std::optional<std::string> transcript;
  std::optional<double> confidence;
  bool operator==(const GhlTranscriptSentence&) const = default;
};

constexpr auto describe(json::tag<GhlTranscriptSentence>) {
  using S = GhlTranscriptSentence;
  return json::record<S>("GhlTranscriptSentence", json::field("mediaChannel", &S::media_channel),
                         json::field("sentenceIndex", &S::sentence_index), json::field("startTime", &S::start_time),
                         json::field("endTime", &S::end_time), json::field("transcript", &S::transcript),
                         json::field("confidence", &S::confidence));
}

// The transcription answer is a bare array of sentences.
using GhlTranscript = std::vector<GhlTranscriptSentence>;

}  // namespace kz::ghl
