#pragma once
// Attachment upload: the files the front end hands over and the CRM's answer.

#include <string>

#include "json/json.hpp"

namespace kz::ghl {

struct GhlFileAttachmentInput {
  std::string file_name;
  std::string mime_type;
  std::string data_base64;
  bool operator==(const GhlFileAttachmentInput&) const = default;
};

constexpr auto describe(json::tag<GhlFileAttachmentInput>) {
  using F = GhlFileAttachmentInput;
  return json::record<F>("GhlFileAttachmentInput", json::field("fileName", &F::file_name),
                         json::field("mimeType", &F::mime_type), json::field("dataBase64", &F::data_base64));
}

// The map's order is not the answer's; the front end uses only its values.
struct GhlUploadFilesResponse {
  json::StringMap uploaded_files;
  bool operator==(const GhlUploadFilesResponse&) const = default;
};

constexpr auto describe(json::tag<GhlUploadFilesResponse>) {
  return json::record<GhlUploadFilesResponse>("GhlUploadFilesResponse",
                                              json::field("uploadedFiles", &GhlUploadFilesResponse::uploaded_files));
}

}  // namespace kz::ghl
