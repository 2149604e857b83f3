import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useEffect, useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { Button } from "./button";
import { Dialog, DialogContent, DialogTitle } from "./dialog";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "./tabs";

describe("Button", () => {
  it("is disabled at half opacity without pointer events, and never submits a form", async () => {
    const onSubmit = vi.fn((e: Event) => e.preventDefault());
    render(
      <form onSubmit={(e) => onSubmit(e.nativeEvent)}>
        <Button disabled>Off</Button>
        <Button>On</Button>
      </form>,
    );
    const off = screen.getByRole("button", { name: "Off" });
    expect(off).toBeDisabled();
    expect(off.className).toMatch(/disabled:opacity-50/);
    expect(off.className).toMatch(/disabled:pointer-events-none/);
    await userEvent.click(screen.getByRole("button", { name: "On" }));
    expect(onSubmit).not.toHaveBeenCalled();
  });
});

let mounts = 0;
function Counted() {
  const [id] = useState(() => ++mounts);
  return <p>content {id}</p>;
}

function DialogHarness() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button onClick={() => setOpen(true)}>Open</Button>
      <Dialog open={open} onOpenChange={setOpen}>
        <DialogContent aria-describedby={undefined}>
          <DialogTitle>Example</DialogTitle>
          <Counted />
        </DialogContent>
      </Dialog>
    </>
  );
}

describe("Dialog", () => {
  it("closes on Escape, on the overlay and on its close button, and starts anew each time", async () => {
    const user = userEvent.setup();
    mounts = 0;
    render(<DialogHarness />);
    expect(screen.queryByText(/content/)).toBeNull();

    await user.click(screen.getByRole("button", { name: "Open" }));
    expect(screen.getByRole("dialog", { name: "Example" })).toHaveTextContent("content 1");
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();

    await user.click(screen.getByRole("button", { name: "Open" }));
    expect(screen.getByRole("dialog")).toHaveTextContent("content 2");
    const overlay = document.querySelector('[data-slot="dialog-overlay"]')!;
    await user.pointer({ keys: "[MouseLeft]", target: overlay });
    expect(screen.queryByRole("dialog")).toBeNull();

    await user.click(screen.getByRole("button", { name: "Open" }));
    await user.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("Tabs", () => {
  it("removes the content of the tab left, ending what it ran", async () => {
    const user = userEvent.setup();
    const stopped = vi.fn();
    function Running() {
      useEffect(() => stopped, []);
      return <p>general body</p>;
    }
    render(
      <Tabs defaultValue="general">
        <TabsList>
          <TabsTrigger value="general">General</TabsTrigger>
          <TabsTrigger value="ai">AI</TabsTrigger>
        </TabsList>
        <TabsContent value="general">
          <Running />
        </TabsContent>
        <TabsContent value="ai">ai body</TabsContent>
      </Tabs>,
    );
    expect(screen.getByText("general body")).toBeInTheDocument();
    expect(screen.queryByText("ai body")).toBeNull();
    await user.click(screen.getByRole("tab", { name: "AI" }));
    expect(screen.queryByText("general body")).toBeNull();
    expect(screen.getByText("ai body")).toBeInTheDocument();
    expect(stopped).toHaveBeenCalledTimes(1);
  });
});
