// A stored English locale starts the back end in English.
import assert from "node:assert/strict";

export default {
  name: "stored English locale",
  options: { config: { mode: "offline", locale: "en-US" } },
  tests: [
    ["the back end's error labels are English from the start", async (app) => {
      await app.inWindow("main");
      const reply = await app.invoke("read_document", { path: "relative.md" });
      assert.equal(reply.ok, false);
      assert.match(reply.error, /^Invalid input: /);
      assert.deepEqual(await app.invoke("get_app_locale"), { ok: true, value: { locale: "en-US" } });
    }],
  ],
};
