// A mind map of a remote repository against the service's double: a map created in the tree is
// only pending, opens as the new-map text, and its first save writes it to the service and
// clears the pending mark.
import assert from "node:assert/strict";
import { waitFor } from "../lib/app.mjs";
import { waitForText } from "../lib/page.mjs";
import { chooseMenuItem, rightClick, rowSelector, submitName, waitForDialogClosed, waitForRow } from "../lib/file_tree.mjs";
import { enterFrame, leaveFrame, nodeTexts } from "../lib/mindmap.mjs";
import { onlineConfig, RemoteDouble, writableProjectReplies } from "../lib/remote_double.mjs";


let service;

const rowText = (app, relPath) => app.session.execute("return document.querySelector(arguments[0])?.textContent ?? null", rowSelector(relPath));

export default {
  name: "mind map on a remote repository",
  options: async ({ buildDir }) => {
    service = await RemoteDouble.start(buildDir, { replies: writableProjectReplies(["maps/old.km"]) });
    return { config: onlineConfig(service) };
  },
  after: async () => service?.stop(),
  tests: [
    ["a pending map opens as the new-map text and its first save writes it", async (app) => {
      await app.waitForShownWindow(1280, 800);
      await app.inWindow("main");
      await app.session.execute("location.hash = '#/mindmap'");
      await waitForRow(app, "maps");
      // On a busy machine the window may still be taking its size, leaving the tree's middle
      // outside it for a moment: right-click again until the menu opens.
      await waitFor(async () => {
        await rightClick(app, "[data-testid=file-tree]");
        return app.session.execute("return Boolean(document.querySelector('[data-testid=tree-context-menu]'))");
      }, 20000, "the tree's context menu");
      await chooseMenuItem(app, "新增文件...");
      await submitName(app, "plan");
      await waitForDialogClosed(app, "tree-name-dialog");
      await waitForText(app, "已新增 plan.km（空脑图，保存后写入远端）");
      await waitForRow(app, "plan.km");
      await app.session.execute("document.querySelector(arguments[0]).click()", rowSelector("plan.km"));
      await enterFrame(app);
      await waitFor(async () => JSON.stringify(await nodeTexts(app)) === '["中心主题"]', 20000, "the new map");
      await leaveFrame(app);
      assert.equal((await service.requests()).filter((request) => request.method === "PATCH").length, 0);

      // From now on the service lists the map.
      await service.reset();
      await service.program(writableProjectReplies(["maps/old.km", "plan.km"]));
      await app.session.execute("document.querySelector('[data-testid=mindmap-save]').click()");
      await waitForText(app, "思维导图已保存");
      const patch = (await service.requests()).find((request) => request.method === "PATCH");
      const body = JSON.parse(patch.body);
      assert.equal(body.path, "plan.km");
      assert.equal(JSON.parse(body.content).root.data.text, "中心主题");
      await waitFor(async () => (await rowText(app, "plan.km")) === "plan.km", 20000, "the pending mark to go");
    }],
  ],
};
