import { useCallback, useRef } from "react";

/**
 * Gives the focus back to the control that opened a dialog when the dialog
 * closes. The dialogs here open from state, not from a trigger of their own,
 * so the dialog itself knows no control to go back to.
 */
export function useReturnFocus() {
  const opener = useRef<HTMLElement | null>(null);
  const remember = useCallback((control: HTMLElement) => {
    opener.current = control;
  }, []);
  // For the dialog's onCloseAutoFocus.
  const giveBack = useCallback((event: Event) => {
    const control = opener.current;
    opener.current = null;
    if (!control?.isConnected) return;
    event.preventDefault();
    control.focus();
  }, []);
  return { remember, giveBack };
}
