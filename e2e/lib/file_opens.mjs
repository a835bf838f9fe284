// Tells whether files are opened while a test runs: a watcher of the kernel's open events on
// the files given (whoever opens them, by any path or link), run as a small Python program
// through the C library's inotify calls, so that nothing needs installing.
import { spawn } from "node:child_process";
import { once } from "node:events";

const WATCHER = `
import ctypes, os, struct, sys
libc = ctypes.CDLL("libc.so.6", use_errno=True)
fd = libc.inotify_init1(0)
IN_OPEN = 0x20
watches = {}
for path in sys.argv[1:]:
    wd = libc.inotify_add_watch(fd, path.encode(), IN_OPEN)
    if wd < 0:
        sys.exit("cannot watch " + path)
    watches[wd] = path
print("ready", flush=True)
while True:
    data = os.read(fd, 65536)
    at = 0
    while at < len(data):
        wd, mask, cookie, size = struct.unpack_from("iIII", data, at)
        at += 16 + size
        print(watches.get(wd, "?"), flush=True)
`;

/** Starts watching `paths`; answers { opened(path) → count so far, stop() }. */
export async function watchFileOpens(paths) {
  const child = spawn("python3", ["-c", WATCHER, ...paths], { stdio: ["ignore", "pipe", "inherit"] });
  const counts = new Map(paths.map((path) => [path, 0]));
  let buffered = "";
  let ready = false;
  const started = new Promise((resolve, reject) => {
    child.once("exit", (code) => !ready && reject(new Error(`the open watcher ended (${code})`)));
    child.stdout.on("data", (chunk) => {
      buffered += chunk;
      const lines = buffered.split("\n");
      buffered = lines.pop();
      for (const line of lines) {
        if (line === "ready") {
          ready = true;
          resolve();
        } else {
          counts.set(line, (counts.get(line) ?? 0) + 1);
        }
      }
    });
  });
  await started;
  return {
    opened: (path) => counts.get(path) ?? 0,
    async stop() {
      if (child.exitCode !== null) return;
      child.kill();
      await once(child, "exit");
    },
  };
}
