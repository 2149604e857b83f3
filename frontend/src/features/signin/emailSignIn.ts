// Rules of the e-mail code sign-in, kept apart from the panel so they can be tested as tables.

export function isValidEmail(text: string): boolean {
  const trimmed = text.trim();
  return trimmed.includes("@") && trimmed.includes(".");
}

export function isCompleteCode(text: string): boolean {
  return text.trim().length >= 6;
}

export function requestCodeErrorMessage(error: string): string {
  if (error.includes("404")) return "No account with that email was found at this agency.";
  if (error.includes("429")) return "A code was just sent — check your email, or wait a moment before trying again.";
  return "Something went wrong. Please try again.";
}

export function verifyCodeErrorMessage(error: string): string {
  if (error.includes("401")) return "That code is incorrect or has expired. Request a new one.";
  return "Something went wrong. Please try again.";
}
