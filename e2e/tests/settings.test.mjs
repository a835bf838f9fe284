// The settings pages in the real window, as a new user meets them: the setup dialog of a fresh
// install, the repository manager (create, activate, delete after an in-page question), the
// about page and the language switch.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { waitFor } from "../lib/app.mjs";
import { click, pageText, typeInto, waitForNoText, waitForText } from "../lib/page.mjs";

// Repository folders under /tmp, removed when the run ends however it ends.
const folders = [];
process.once("exit", () => folders.forEach((folder) => rmSync(folder, { recursive: true, force: true })));
function newFolder() {
  const folder = mkdtempSync("/tmp/brenlo-e2e-repo-");
  folders.push(folder);
  return folder;
}

const storedConfig = (app) => JSON.parse(readFileSync(app.configFile(), "utf8"));
const repositoryRows = (app) => app.session.execute("return document.querySelectorAll('main li[class*=rounded-lg]').length");

export default {
  name: "settings pages",
  tests: [
    ["a fresh install gets past the setup dialog by completing its repository", async (app) => {
      await app.inWindow("main");
      await waitForText(app, "请先配置仓库");
      // The editor opened by itself for the repository made at start-up.
      await waitForText(app, "编辑仓库");
      const root = newFolder();
      await typeInto(app, "使用本地目录", root);
      await click(app, "保存", { within: "[role=dialog]" });
      await waitForNoText(app, "请先配置仓库");
      const config = await waitFor(() => {
        const stored = storedConfig(app);
        return stored.repositories[0]?.local?.root_path === root ? stored : null;
      }, 15000, "the completed repository stored");
      assert.equal(config.repositories.length, 1);
      assert.equal(config.repositories[0].local.root_path, root);
      assert.equal(config.active_repository_id, config.repositories[0].id);
    }],

    ["the repository manager creates, activates and deletes after asking in the page", async (app) => {
      await click(app, "设置", { selector: "nav a" });
      await waitForText(app, "文档仓库配置");
      await click(app, "新建仓库");
      await waitForText(app, "仓库名称");
      await typeInto(app, "仓库名称", "第二个仓库");
      await typeInto(app, "使用本地目录", newFolder());
      await click(app, "保存", { within: "[role=dialog]" });
      await waitFor(async () => (await repositoryRows(app)) === 2, 15000, "two repositories");
      const created = await waitFor(() => storedConfig(app).repositories.find((r) => r.name === "第二个仓库"), 15000, "the new repository stored");

      await click(app, "设为当前仓库");
      await waitFor(() => storedConfig(app).active_repository_id === created.id, 15000, "the new repository to be active");

      await click(app, "删除仓库");
      await waitForText(app, "此操作不可撤销");
      await click(app, "取消", { within: "[role=alertdialog]" });
      await waitForNoText(app, "此操作不可撤销");
      assert.equal(storedConfig(app).repositories.length, 2);

      await click(app, "删除仓库");
      await click(app, "删除", { within: "[role=alertdialog]" });
      await waitFor(async () => (await repositoryRows(app)) === 1, 15000, "one repository");
      assert.deepEqual(storedConfig(app).repositories.map((r) => r.name), ["第二个仓库"]);
    }],

    ["the about page shows the version and that no check has run", async (app) => {
      await click(app, "关于", { selector: "aside a" });
      await waitForText(app, "尚未检查");
      assert.match(await pageText(app), /v0\.1\.0/);
      assert.match(await pageText(app), /Brenlo 桌面程序 Beta 版 {3}[0-9a-f]{8}@\d{4}-\d{2}-\d{2}/);
    }],

    ["switching to English changes the page and the back end's language", async (app) => {
      await click(app, "界面", { selector: "aside a" });
      await waitForText(app, "界面语言");
      const select = await app.session.find("#locale-select");
      await app.session.call("POST", `/element/${select}/click`, {});
      const english = await app.session.find('#locale-select option[value="en-US"]');
      await app.session.call("POST", `/element/${english}/click`, {});
      await waitForText(app, "Interface language");
      // The page speaks English at once; the back end is told in a command of its own.
      await waitFor(async () => (await app.invoke("get_app_locale")).value?.locale === "en-US", 15000, "the back end in English");
    }],
  ],
};
