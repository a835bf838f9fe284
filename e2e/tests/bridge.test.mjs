// The page bridge in the real main window: commands, replies, channels, the dialog replacement,
// and the first start's configuration.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { waitFor } from "../lib/app.mjs";

export default {
  name: "page bridge",
  tests: [
    ["a first start writes the configuration with its one repository", async (app) => {
      const config = await waitFor(() => existsSync(app.configFile()) && JSON.parse(readFileSync(app.configFile(), "utf8")),
        20000, "the configuration file");
      assert.equal(config.repositories.length, 1);
      assert.equal(config.repositories[0].name, "本地仓库");
      assert.equal(config.active_repository_id, config.repositories[0].id);
    }],

    ["a synchronous and an asynchronous command answer the page", async (app) => {
      await app.inWindow("main");
      const ping = await app.invoke("ping");
      assert.equal(ping.ok, true);
      assert.equal(ping.value.message, "pong from Brenlo desktop backend");
      // Arguments of an asynchronous command are read in its task on the runtime.
      const search = await app.invoke("run_search", {});
      assert.deepEqual(search, { ok: false, error: "command run_search missing required key query" });
    }],

    ["an unknown command rejects with the shell's text", async (app) => {
      await app.inWindow("main");
      assert.deepEqual(await app.invoke("no_such_command"), { ok: false, error: "Command no_such_command not found" });
    }],

    ["a message that does not carry the process's key is refused", async (app) => {
      await app.inWindow("main");
      const reply = await app.session.executeAsync(`
        const done = arguments[0];
        window.webkit.messageHandlers.brenlo.postMessage(JSON.stringify({ key: "guessed", cmd: "ping", args: {} }))
          .then((text) => done(JSON.parse(text)), (error) => done({ rejected: String(error) }));`);
      assert.deepEqual(reply, { ok: false, value: "IPC refused: the calling page is not one of the application's pages" });
    }],

    ["errors speak Chinese with a fresh configuration", async (app) => {
      await app.inWindow("main");
      const reply = await app.invoke("read_document", { path: "relative.md" });
      assert.equal(reply.ok, false);
      assert.match(reply.error, /^参数不合法：/);
    }],

    ["a channel hands its messages on in posting order", async (app) => {
      await app.inWindow("main");
      const received = await app.session.execute(`
        const seen = [];
        const channel = new window.__BRENLO__.Channel((message) => seen.push(message));
        const reference = JSON.parse(JSON.stringify({ channel })).channel;
        const deliver = (index, message) => window.__BRENLO_DELIVER__.channel(channel.id, index, message);
        deliver(2, "c"); deliver(0, "a"); deliver(3, { d: 4 }); deliver(1, "b");
        return { reference, id: channel.id, seen };`);
      assert.equal(received.reference, `__CHANNEL__:${received.id}`);
      assert.deepEqual(received.seen, ["a", "b", "c", { d: 4 }]);
    }],

    ["window.confirm answers a promise, refused without the dialog permission", async (app) => {
      await app.inWindow("main");
      const outcome = await app.session.executeAsync(`
        const done = arguments[0];
        const answer = window.confirm("删除？");
        const isPromise = answer instanceof Promise;
        answer.then((v) => done({ isPromise, value: v }), (e) => done({ isPromise, error: e }));`);
      assert.deepEqual(outcome, { isPromise: true, error: 'Command dialog|confirm is not allowed in window "main"' });
    }],
  ],
};
