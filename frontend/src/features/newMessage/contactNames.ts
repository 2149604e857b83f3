import type { GhlContact } from "@/lib/types";

/** The name a search result shows. */
export function resultName(contact: GhlContact): string {
  if (contact.name) return contact.name;
  const full = [contact.firstName, contact.lastName].filter((part) => part).join(" ");
  return full || contact.email || contact.phone || "Unknown";
}

/** The name after "To: " once a contact is picked. */
export function recipientName(contact: GhlContact): string {
  return contact.name || contact.email || contact.phone || "";
}
