#pragma once
// Finds the local AI servers and their models. Never fails: a server that
// cannot be reached or answers with anything unexpected is "not running".

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "ai/types.hpp"
#include "json/json.hpp"

namespace kz::ai {

inline constexpr std::chrono::milliseconds kProbeTimeout{1500};

struct DetectedProvider {
  AiProvider provider = AiProvider::LmStudio;
  bool running = false;
  std::vector<std::string> models;
  bool operator==(const DetectedProvider&) const = default;
};
constexpr auto describe(json::tag<DetectedProvider>) {
  using json::field;
  return json::record<DetectedProvider>("DetectedProvider", field("provider", &DetectedProvider::provider),
                                        field("running", &DetectedProvider::running),
                                        field("models", &DetectedProvider::models));
}

struct LmStudioModel {
  std::string id;
};
constexpr auto describe(json::tag<LmStudioModel>) {
  return json::record<LmStudioModel>("LmStudioModel", json::field("id", &LmStudioModel::id));
}
struct LmStudioModelsResponse {
  std::vector<LmStudioModel> data;
};
constexpr auto describe(json::tag<LmStudioModelsResponse>) {
  return json::record<LmStudioModelsResponse>("LmStudioModelsResponse",
                                              json::field("data", &LmStudioModelsResponse::data));
}
struct OllamaModel {
  std::string name;
};
constexpr auto describe(json::tag<OllamaModel>) {
  return json::record<OllamaModel>("OllamaModel", json::field("name", &OllamaModel::name));
}
struct OllamaTagsResponse {
  std::vector<OllamaModel> models;
};
constexpr auto describe(json::tag<OllamaTagsResponse>) {
  return json::record<OllamaTagsResponse>("OllamaTagsResponse", json::field("models", &OllamaTagsResponse::models));
}

using ProbeResult = std::pair<bool, std::vector<std::string>>;  // running, models in the server's order

ProbeResult probe_lm_studio(const std::string& base_url);
ProbeResult probe_ollama(const std::string& base_url);

// Both default addresses probed at the same time: LM Studio first, then Ollama.
std::vector<DetectedProvider> detect_providers();

}  // namespace kz::ai
