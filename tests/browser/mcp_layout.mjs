// The mode control panel's layout as the build wrote it from mcp/layout.h
// (<build>/mcp/layout.json): the browser tests take the panel's positions
// from here, not from copies of their own.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

// The layout next to the panel program's build (or at $MCP_LAYOUT).
export function mcpLayout(program) {
  const file = process.env.MCP_LAYOUT ?? join(dirname(program), '..', 'mcp', 'layout.json');
  const layout = JSON.parse(readFileSync(file, 'utf8'));
  const box = (name) => {
    const found = layout.controls[name];
    if (!found) throw new Error(`${file}: no control "${name}"`);
    return { x: found.x, y: found.y, width: found.width, height: found.height };
  };
  return {
    box,
    // The middle pixel of a control's box.
    middle: (name) => { const b = box(name); return { x: b.x + Math.floor(b.width / 2), y: b.y + Math.floor(b.height / 2) }; },
    // The middle pixel of the light bar in a light's (or a lit button's) square.
    barMiddle: (name) => {
      const b = box(name);
      const bar = layout.light_bar;
      return { x: b.x + bar.x + Math.floor(bar.width / 2), y: b.y + bar.y + Math.floor(bar.height / 2) };
    },
    lightBar: layout.light_bar,
  };
}
