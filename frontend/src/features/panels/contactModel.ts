import type { GetAppointmentsResult, GhlContact, GhlContactAppointment } from "@/lib/types";

export function contactName(contact: Pick<GhlContact, "name" | "firstName" | "lastName">): string {
  if (contact.name) return contact.name;
  const joined = [contact.firstName, contact.lastName].filter((part) => !!part).join(" ");
  return joined || "Unknown contact";
}

/** The first two characters of the name, upper-cased. */
export function contactInitials(name: string): string {
  return Array.from(name).slice(0, 2).join("").toUpperCase();
}

/** Appointments when the CRM sent that list, else its events, else nothing. */
export function appointmentsOf(answer: GetAppointmentsResult | null | undefined): GhlContactAppointment[] {
  return answer?.appointments ?? answer?.events ?? [];
}
