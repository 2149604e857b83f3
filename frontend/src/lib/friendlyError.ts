// Maps native error texts to sentences a user can act on. Used by the AI views;
// the sign-in and CRM screens show or test the raw text instead.

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

export function friendlyError(error: unknown): string {
  const message = messageOf(error);
  const lower = message.toLowerCase();
  const startsWith = (prefix: string) => lower.startsWith(prefix);

  if (startsWith("http 401") || lower.includes("unauthorized")) {
    return "Your session has expired. Please sign in again.";
  }
  if (startsWith("http 404") || lower.includes("resource not found")) {
    return "That wasn't found — it may have been deleted.";
  }
  if (startsWith("http 429") || lower.includes("rate limit")) {
    return "Too many attempts. Please wait a moment and try again.";
  }
  if (startsWith("network error") || lower.includes("failed to fetch")) {
    return "Couldn't reach the server. Check your connection and try again.";
  }
  if (startsWith("decoding failure")) {
    return "Got an unexpected response from the server.";
  }
  if (message.trim() === "") {
    return "Something went wrong.";
  }
  return message;
}

/** The raw text of a rejection, as the native side sent it. */
export function errorText(error: unknown): string {
  return messageOf(error);
}
