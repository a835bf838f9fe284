// Runs before every test file. Testing Library gives up waiting after one second by default, which a
// machine with every core busy outlasts without anything being wrong; its waits get the same bound
// against a hang as the tests themselves, so that only a page that never gets there fails.
import { configure } from "@testing-library/react";
import { startFreshTestFile } from "./freshTestFile";

startFreshTestFile();
configure({ asyncUtilTimeout: 30_000 });
