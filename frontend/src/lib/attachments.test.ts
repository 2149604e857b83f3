import { describe, expect, it, vi } from "vitest";
import { base64ToBlobUrl, base64ToBytes, readFileAsAttachment } from "./attachments";

describe("readFileAsAttachment", () => {
  it("reads the bytes as padded base64 with the file's name and type", async () => {
    const file = new File([new Uint8Array([0, 255, 16, 32])], "scan.pdf", { type: "application/pdf" });
    expect(await readFileAsAttachment(file)).toEqual({
      fileName: "scan.pdf",
      mimeType: "application/pdf",
      dataBase64: "AP8QIA==",
    });
  });

  it("sends a file without a type as application/octet-stream", async () => {
    const file = new File(["hello"], "notes");
    const record = await readFileAsAttachment(file);
    expect(record.mimeType).toBe("application/octet-stream");
    expect(record.dataBase64).toBe("aGVsbG8=");
  });

  it("encodes files larger than one conversion chunk byte for byte", async () => {
    const bytes = new Uint8Array(100_003).map((_, i) => (i * 7) % 256);
    const record = await readFileAsAttachment(new File([bytes], "big.bin"));
    expect(base64ToBytes(record.dataBase64)).toEqual(bytes);
  });
});

describe("base64ToBlobUrl", () => {
  it("wraps the decoded bytes in a blob of the given type", async () => {
    let blob: Blob | undefined;
    const create = vi.fn((b: Blob) => {
      blob = b;
      return "blob:recording";
    });
    URL.createObjectURL = create as unknown as typeof URL.createObjectURL;
    expect(base64ToBlobUrl("SUQz", "audio/mpeg")).toBe("blob:recording");
    expect(blob!.type).toBe("audio/mpeg");
    expect(new Uint8Array(await blob!.arrayBuffer())).toEqual(new Uint8Array([0x49, 0x44, 0x33]));
  });
});
