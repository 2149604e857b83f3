import { Component, type ErrorInfo, type ReactNode } from "react";
import { errorText } from "@/lib/friendlyError";

interface State {
  error: unknown;
  failed: boolean;
}

/**
 * Catches what throws while the inbox is drawn and shows it, so a fault in
 * one record's rendering leaves a readable window instead of an empty one.
 */
export class InboxErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null, failed: false };

  static getDerivedStateFromError(error: unknown): State {
    return { error, failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("The inbox stopped drawing:", error, info.componentStack);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    const text = errorText(this.state.error).trim();
    return (
      <main className="h-full">
        <div role="alert" className="flex h-full flex-col items-center justify-center gap-2 px-6 text-center">
          <h1 className="text-sm font-semibold">Something went wrong.</h1>
          {text !== "" && <p className="max-w-md text-sm break-words text-destructive">{text}</p>}
        </div>
      </main>
    );
  }
}
