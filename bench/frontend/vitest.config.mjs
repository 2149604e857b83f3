// Runs the front-end benchmarks with the front end's packages, aliases and
// test setup:  cd frontend && npx vitest run --config ../bench/frontend/vitest.config.mjs
import { fileURLToPath, URL } from "node:url";

const frontend = fileURLToPath(new URL("../../frontend", import.meta.url));
const here = fileURLToPath(new URL(".", import.meta.url));

export default {
  root: frontend,
  resolve: {
    alias: { "@": `${frontend}/src` },
    // Bare imports of the benchmark files resolve from the front end.
    dedupe: ["react", "react-dom", "@testing-library/react"],
  },
  test: {
    dir: here,
    environment: "jsdom",
    include: ["**/*.bench.tsx"],
    setupFiles: [`${frontend}/src/test/setup.ts`],
    css: false,
  },
};
