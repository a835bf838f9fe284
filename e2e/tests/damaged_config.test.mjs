// A damaged settings file at start: the program starts on the defaults, keeps the damaged file
// aside, and the window says so once, naming the kept file.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { waitFor } from "../lib/app.mjs";
import { click, pageText, waitForText } from "../lib/page.mjs";

const DAMAGED = '{"mode": "offline", "repositories": [ oops';

const alertText = (app) =>
  app.session.execute("return [...document.querySelectorAll('[role=alert]')].map((e) => e.textContent).join('\\n')");

export default {
  name: "damaged configuration",
  options: { config: DAMAGED },
  tests: [
    ["the window names the file the damaged settings were kept in", async (app) => {
      await app.inWindow("main");
      const folder = dirname(app.configFile());
      const kept = readdirSync(folder).filter((name) => name.startsWith("brenlo-config.json.damaged-"));
      assert.equal(kept.length, 1, "the damaged file is kept aside once");
      assert.equal(readFileSync(join(folder, kept[0]), "utf8"), DAMAGED);
      await waitFor(async () => (await alertText(app)).includes(kept[0]), 15000, "the notice naming the kept file");
      assert.match(await alertText(app), /设置文件已损坏/);

      await click(app, "关闭", { within: "[role=alert]" });
      await waitFor(async () => !(await alertText(app)).includes(kept[0]), 15000, "the notice closed");
    }],

    ["a reload does not tell it again", async (app) => {
      // The page before the reload shows the same text: it is waited for in the page that replaced it.
      await app.session.execute("window.__beforeReload = true; location.reload()");
      await waitFor(() => app.session.execute("return !window.__beforeReload"), 15000, "the reloaded page");
      await waitForText(app, "请先配置仓库");
      // The back end tells the kept file's name once per start: asked again, by the reloaded page
      // or by anyone, it has nothing left to tell.
      const notice = await app.invoke("take_config_notice");
      assert.equal(notice.ok, true, notice.error);
      assert.equal(notice.value.damaged_file ?? null, null);
      assert.ok(!(await pageText(app)).includes("设置文件已损坏"));
    }],
  ],
};
