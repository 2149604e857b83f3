import type { GhlPhoneNumber } from "@/lib/types";

export interface PhoneNumberPickerProps {
  phoneNumbers: GhlPhoneNumber[];
  value: string | null;
  onChange: (phoneNumber: string) => void;
}

/** The sending number; shown only when the location has a choice. A native select, since a number may be missing. */
export function PhoneNumberPicker({ phoneNumbers, value, onChange }: PhoneNumberPickerProps) {
  if (phoneNumbers.length <= 1) return null;
  return (
    <select
      aria-label="From number"
      className="h-7 w-full rounded-md border border-input bg-background px-2 text-xs outline-none focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring"
      value={value ?? ""}
      onChange={(e) => onChange(e.target.value)}
    >
      {phoneNumbers.map((n, i) => (
        // Keyed by the number: the CRM may list numbers without a sid.
        <option key={n.phoneNumber ?? `#${i}`} value={n.phoneNumber ?? ""}>
          {n.friendlyName || n.phoneNumber || ""}
        </option>
      ))}
    </select>
  );
}
