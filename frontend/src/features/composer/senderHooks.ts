import { useEffect, useState } from "react";
import { getMe, getPhoneNumbers } from "@/lib/commands";
import type { GhlPhoneNumber } from "@/lib/types";

/**
 * The location's sending numbers and the chosen one, which becomes the first
 * number each time the location changes. A failed request leaves no number:
 * one of the location before would send from the wrong location.
 */
export function usePhoneNumbers(locationId: string) {
  const [phoneNumbers, setPhoneNumbers] = useState<GhlPhoneNumber[]>([]);
  const [fromNumber, setFromNumber] = useState<string | null>(null);

  useEffect(() => {
    setPhoneNumbers([]);
    setFromNumber(null);
    if (!locationId) return;
    let current = true;
    getPhoneNumbers(locationId).then(
      (answer) => {
        // An answer for a location we already left would pick a number of the wrong location.
        if (!current) return;
        const list = Array.isArray(answer?.phoneNumbers) ? answer.phoneNumbers : [];
        setPhoneNumbers(list);
        setFromNumber(list[0]?.phoneNumber ?? null);
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [locationId]);

  return { phoneNumbers, fromNumber, setFromNumber };
}

/** The sender address, filled once from the account unless the user typed one first. */
export function useFromEmail() {
  const [fromEmail, setFromEmail] = useState("");

  useEffect(() => {
    let shown = true;
    getMe().then(
      (me) => {
        const email = me?.email;
        if (shown && typeof email === "string" && email !== "") {
          setFromEmail((typed) => (typed === "" ? email : typed));
        }
      },
      () => {},
    );
    return () => {
      shown = false;
    };
  }, []);

  return [fromEmail, setFromEmail] as const;
}
