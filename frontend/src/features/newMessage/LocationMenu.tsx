import type { Location } from "@/lib/types";

export interface LocationMenuProps {
  locations: Location[];
  locationId: string;
  onChange: (locationId: string) => void;
}

// Interim: replaced by the shared drop-down menu once it is on main.
export function LocationMenu({ locations, locationId, onChange }: LocationMenuProps) {
  return (
    <select aria-label="Location" value={locationId} onChange={(e) => onChange(e.target.value)}>
      {locations.map((l) => (
        <option key={l.locationId} value={l.locationId}>
          {l.locationName}
        </option>
      ))}
    </select>
  );
}
