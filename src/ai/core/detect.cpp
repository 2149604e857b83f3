/*
 * Probes the two local servers with short GET requests and lists their model names. fetch turns
 * any failure or non-2xx answer into nothing. Each probe turns nothing, or JSON it cannot decode,
 * into not running with no models. detect_providers runs the LM Studio probe on the shared pool
 * while Ollama is probed on the calling thread. The wait is thus about the longer of the two, each
 * bounded by kProbeTimeout.
 */
#include "ai/core/detect.hpp"

#include "ai/core/client.hpp"
#include "runtime/pool.hpp"

namespace kz::ai {

namespace {

// The body of a 2xx answer to GET base + path, or nothing.
std::optional<std::string> fetch(const std::string& url) {
  net::Client client(local_client_options());
  net::Request request;
  request.method = net::Method::Get;
  request.url = url;
  request.headers.push_back({"Accept", "*/*"});
  request.total_timeout = kProbeTimeout;
  request.read_body = net::ReadBody::OnSuccess;  // an error answer's body is never read
  auto r = client.send(request);
  if (!r || r->status < 200 || r->status > 299) return std::nullopt;
  return std::move(r->body);
}

}  // namespace

ProbeResult probe_lm_studio(const std::string& base_url) {
  auto body = fetch(base_url + "/models");
  if (!body) return {false, {}};
  auto answer = json::decode<LmStudioModelsResponse>(*body);
  if (!answer) return {false, {}};
  std::vector<std::string> models;
  // A running server with no models gives running true and an empty list.
  for (auto& m : answer->data) models.push_back(std::move(m.id));
  return {true, std::move(models)};
}

ProbeResult probe_ollama(const std::string& base_url) {
  auto body = fetch(base_url + "/api/tags");
  if (!body) return {false, {}};
  auto answer = json::decode<OllamaTagsResponse>(*body);
  if (!answer) return {false, {}};
  std::vector<std::string> models;
  for (auto& m : answer->models) models.push_back(std::move(m.name));
  return {true, std::move(models)};
}

std::vector<DetectedProvider> detect_providers() {
  auto lm_studio =
      runtime::shared_pool().submit([url = default_base_url(AiProvider::LmStudio)] { return probe_lm_studio(url); });
  ProbeResult ollama = probe_ollama(default_base_url(AiProvider::Ollama));
  // Waits for the pool task; the result always lists LM Studio first, whichever probe finished
  // first.
  ProbeResult lm = lm_studio.get();
  return {
      {AiProvider::LmStudio, lm.first, std::move(lm.second)},
      {AiProvider::Ollama, ollama.first, std::move(ollama.second)},
  };
}

}  // namespace kz::ai
