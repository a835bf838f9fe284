// @vitest-environment node
import { describe, expect, it } from "vitest";
import { folderOf, runBatchUpload, type BatchFile, type BatchStatus } from "./batchUpload";

const files: BatchFile[] = [1, 2, 3, 4, 5].map((n) => ({ name: `f${n}`, path: `/d/f${n}`, relativePath: `f${n}`, size: n }));

describe("runBatchUpload", () => {
  it("stops at the third file and resumes from it without sending the first two again", async () => {
    const statuses: BatchStatus[] = files.map(() => "pending");
    const sent: string[] = [];
    let failThird = true;
    const upload = async (file: BatchFile) => {
      sent.push(file.name);
      if (file.name === "f3" && failThird) throw new Error("服务器错误");
    };
    const onStatus = (index: number, status: BatchStatus) => (statuses[index] = status);

    const first = await runBatchUpload(files, 0, upload, onStatus);
    expect(first).toEqual({ failedAt: 2, message: "服务器错误" });
    expect(statuses).toEqual(["success", "success", "failed", "pending", "pending"]);

    failThird = false;
    const second = await runBatchUpload(files, first.failedAt!, upload, onStatus);
    expect(second).toEqual({ failedAt: null, message: null });
    expect(sent).toEqual(["f1", "f2", "f3", "f3", "f4", "f5"]);
    expect(statuses).toEqual(["success", "success", "success", "success", "success"]);
  });

  it("uploads one file at a time", async () => {
    let running = 0;
    let most = 0;
    await runBatchUpload(files, 0, async () => {
      running += 1;
      most = Math.max(most, running);
      await Promise.resolve();
      running -= 1;
    }, () => {});
    expect(most).toBe(1);
  });

  it("answers no message for an error without one", async () => {
    const outcome = await runBatchUpload(files.slice(0, 1), 0, () => Promise.reject(new Error("")), () => {});
    expect(outcome).toEqual({ failedAt: 0, message: null });
  });
});

it.each([
  ["a/b/c.pdf", "a/b"],
  ["c.pdf", "-"],
])("folder of %s is %s", (relativePath, folder) => {
  expect(folderOf(relativePath)).toBe(folder);
});
