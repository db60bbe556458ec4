import { Component, type ReactNode } from "react";

/** Keeps a rendering fault in one page from blanking the whole application. */
export class ErrorBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.error(error);
  }

  render() {
    if (this.state.failed)
      return <div className="py-16 text-center text-muted-foreground">Something went wrong while showing this page.</div>;
    return this.props.children;
  }
}
