import type { AttachmentFile } from "./types";

function bytesToBase64(bytes: Uint8Array): string {
  // Chunked so large files don't overflow the argument limit of fromCharCode.
  let binary = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

function readAllBytes(file: Blob): Promise<Uint8Array> {
  if (typeof file.arrayBuffer === "function") {
    return file.arrayBuffer().then((buffer) => new Uint8Array(buffer));
  }
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(file);
  });
}

export async function readFileAsAttachment(file: File): Promise<AttachmentFile> {
  const bytes = await readAllBytes(file);
  return {
    fileName: file.name,
    mimeType: file.type || "application/octet-stream",
    dataBase64: bytesToBase64(bytes),
  };
}

export function base64ToBytes(base64: string): Uint8Array<ArrayBuffer> {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function base64ToBlobUrl(base64: string, mimeType: string): string {
  return URL.createObjectURL(new Blob([base64ToBytes(base64)], { type: mimeType }));
}
