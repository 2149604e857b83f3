// Text helpers shared by the composer and the new-message dialog.

/** Plain text as the HTML body of an e-mail: escaped, line feeds as breaks, one paragraph. */
export function toEmailHtml(text: string): string {
  const escaped = text.replaceAll("&", "&amp;").replaceAll("<", "&lt;").replaceAll(">", "&gt;").replaceAll("\n", "<br>");
  return `<p>${escaped}</p>`;
}

/** "a@x, b@y,, " → ["a@x", "b@y"] */
export function splitAddressList(text: string): string[] {
  return text
    .split(",")
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
}

export const SMS_SEGMENT_LENGTH = 160;

/** Length in UTF-16 code units (what the carrier bills), and the 160-unit segments it takes. */
export function smsCount(text: string): { length: number; segments: number } {
  const length = text.length;
  return { length, segments: Math.ceil(length / SMS_SEGMENT_LENGTH) };
}

export function smsCounterText(text: string): string {
  const { length, segments } = smsCount(text);
  return `Chars: ${length} · Segs: ${segments}`;
}
