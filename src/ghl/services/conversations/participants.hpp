#pragma once
// A conversation's participants and the sentences of a recording's transcript.

#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/lenient.hpp"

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
// The CRM documents them as numbers and its example sends them as numeric
// texts ("34", "0.5"): either reads, and any other kind leaves the figure
// empty, since no screen shows them.
struct FigureOrFigureText {
  template <class Src>
  static void read(Src& src, std::optional<double>& out) {
    out = json::read_lenient_f64(src);
  }
  static void write(json::Writer& w, const std::optional<double>& v) {
    json::Codec<std::optional<double>>::write(w, v);
  }
  static bool present(const std::optional<double>& v) { return v.has_value(); }
};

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
  using Figure = FigureOrFigureText;
  return json::record<S>("GhlTranscriptSentence", json::field("mediaChannel", &S::media_channel, Figure{}),
                         json::field("sentenceIndex", &S::sentence_index, Figure{}),
                         json::field("startTime", &S::start_time, Figure{}),
                         json::field("endTime", &S::end_time, Figure{}), json::field("transcript", &S::transcript),
                         json::field("confidence", &S::confidence, Figure{}));
}

// The transcription answer: a bare array of sentences, or one sentence
// object as the CRM documents it (a transcript of one sentence).
using GhlTranscript = std::vector<GhlTranscriptSentence>;

}  // namespace kz::ghl

template <>
struct kz::json::Codec<kz::ghl::GhlTranscript> {
  template <class Src>
  static void read(Src& src, kz::ghl::GhlTranscript& out) {
    if (src.peek() == Kind::Object) {
      read_record(src, out.emplace_back());
      return;
    }
    ListOf<kz::ghl::GhlTranscriptSentence>::read(src, out);
  }
  static void write(Writer& w, const kz::ghl::GhlTranscript& v) { ListOf<kz::ghl::GhlTranscriptSentence>::write(w, v); }
};
