// Reads every module of a page source tree and reports what breaks its layers:
//   ground < model < features < start
// A module imports only from its own layer or lower ones; only the ground itself
// touches the core interface, the others call the ground's command functions; a feature reaches
// another feature only through that feature's entry module (index.js); and
// features never import each other in a loop; and only the model writes the
// model's state, directly or through a name bound to it (`const tab =
// state.channels.get(name); tab.unread = 0` is a write too); and only the model
// keeps state in module-level variables or hands out a module-level container
// that others could change.
import { readdir, readFile } from 'node:fs/promises';
import { realpathSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parse } from 'acorn';

export const LAYERS = Object.freeze(['ground', 'model', 'features', 'start']);
export const FEATURE_ENTRY = 'index.js';
export const CORE_INTERFACE = 'ground/core-bridge.js';

// Calls that change the container they are called on.
const MUTATORS = new Set([
  'set',
  'delete',
  'clear',
  'add',
  'push',
  'pop',
  'shift',
  'unshift',
  'splice',
  'sort',
  'reverse',
  'fill',
]);

async function modulesUnder(dir) {
  const found = [];
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) found.push(...(await modulesUnder(path)));
    else if (entry.name.endsWith('.js')) found.push(path);
  }
  return found.sort();
}

// Where a module stands: its layer and, for a feature, the feature's folder.
export function placeOf(srcDir, file) {
  const parts = relative(srcDir, file).split(sep);
  const layer = LAYERS.indexOf(parts[0]);
  return {
    layer,
    feature: parts[0] === 'features' && parts.length > 2 ? parts[1] : null,
    entry: parts[0] === 'features' && parts.length === 3 && parts[2] === FEATURE_ENTRY,
    path: parts.join('/'),
  };
}

function visit(node, enter) {
  if (!node || typeof node.type !== 'string') return;
  enter(node);
  for (const key of Object.keys(node)) {
    const value = node[key];
    if (Array.isArray(value)) for (const child of value) visit(child, enter);
    else if (value && typeof value.type === 'string') visit(value, enter);
  }
}

function importsOf(ast) {
  const found = [];
  visit(ast, (node) => {
    const isStatic = ['ImportDeclaration', 'ExportNamedDeclaration', 'ExportAllDeclaration'].includes(node.type);
    if (isStatic && node.source) found.push({ spec: node.source.value, line: node.loc.start.line });
    if (node.type === 'ImportExpression' && node.source.type === 'Literal') {
      found.push({ spec: node.source.value, line: node.loc.start.line });
    }
  });
  return found;
}

// The name an expression's value hangs from: `state.channels.get(x).users` and
// `currentSettings().nickColors` hang from `state` and `currentSettings`.
function rootName(node) {
  while (node) {
    if (node.type === 'Identifier') return node.name;
    if (node.type === 'MemberExpression') node = node.object;
    else if (node.type === 'CallExpression') {
      // A method's result (filter, map, slice…) is a new value, except for a
      // map's get, which hands out what the map holds.
      const callee = node.callee;
      if (callee.type === 'Identifier') return callee.name;
      if (callee.type === 'MemberExpression' && callee.property.name === 'get') node = callee.object;
      else return null;
    } else if (node.type === 'ChainExpression') node = node.expression;
    else if (node.type === 'LogicalExpression') node = node.left;
    else return null;
  }
  return null;
}

const SCOPES = new Set([
  'Program',
  'BlockStatement',
  'FunctionDeclaration',
  'FunctionExpression',
  'ArrowFunctionExpression',
  'ForStatement',
  'ForInStatement',
  'ForOfStatement',
  'CatchClause',
]);

function namesIn(pattern, into = []) {
  if (!pattern) return into;
  if (pattern.type === 'Identifier') into.push(pattern.name);
  else if (pattern.type === 'ObjectPattern') for (const p of pattern.properties) namesIn(p.value ?? p.argument, into);
  else if (pattern.type === 'ArrayPattern') for (const p of pattern.elements) namesIn(p, into);
  else if (pattern.type === 'RestElement') namesIn(pattern.argument, into);
  else if (pattern.type === 'AssignmentPattern') namesIn(pattern.left, into);
  return into;
}

// Lines that write model state: through an imported model name, or through a
// local name whose value hangs from one. Names follow their scopes, so a local
// `name` elsewhere that holds a DOM node is not taken for model state.
function modelWrites(ast, modelNames) {
  const writes = [];
  const scopes = [new Map([...modelNames].map((n) => [n, true]))];
  const held = (name) => {
    for (let i = scopes.length - 1; i >= 0; i -= 1) if (scopes[i].has(name)) return scopes[i].get(name);
    return false;
  };
  const hangsFromModel = (node) => {
    const root = rootName(node);
    return root !== null && held(root);
  };
  const declare = (pattern, fromModel) => {
    for (const name of namesIn(pattern)) scopes[scopes.length - 1].set(name, fromModel);
  };
  function hoist(statements) {
    for (const st of statements) {
      if (st.type === 'VariableDeclaration') for (const d of st.declarations) declare(d.id, false);
      if (st.type === 'FunctionDeclaration' && st.id) declare(st.id, false);
    }
  }
  function walk(node) {
    if (!node || typeof node.type !== 'string') return;
    const opens = SCOPES.has(node.type) && node.type !== 'Program';
    if (opens) scopes.push(new Map());
    if (node.params) for (const p of node.params) declare(p, false);
    if (node.type === 'CatchClause') declare(node.param, false);
    if (node.type === 'Program' || node.type === 'BlockStatement') hoist(node.body);
    if (node.type === 'VariableDeclarator') {
      walk(node.init);
      declare(node.id, Boolean(node.init) && hangsFromModel(node.init));
      return;
    }
    if (node.type === 'AssignmentExpression' && node.left.type === 'MemberExpression' && hangsFromModel(node.left)) {
      writes.push(node.loc.start.line);
    } else if (node.type === 'UpdateExpression' && hangsFromModel(node.argument)) {
      writes.push(node.loc.start.line);
    } else if (node.type === 'UnaryExpression' && node.operator === 'delete' && hangsFromModel(node.argument)) {
      writes.push(node.loc.start.line);
    } else if (node.type === 'CallExpression' && node.callee.type === 'MemberExpression') {
      const { object, property } = node.callee;
      const changes = MUTATORS.has(property.name) && object.type !== 'Identifier' ? hangsFromModel(object) : false;
      const local = MUTATORS.has(property.name) && object.type === 'Identifier' && held(object.name);
      if (changes || (local && !modelNames.has(object.name))) writes.push(node.loc.start.line);
      if (object.name === 'Object' && property.name === 'assign' && hangsFromModel(node.arguments[0])) {
        writes.push(node.loc.start.line);
      }
    }
    for (const key of Object.keys(node)) {
      if (key === 'loc') continue;
      const value = node[key];
      if (Array.isArray(value)) for (const child of value) walk(child);
      else if (value && typeof value.type === 'string') walk(value);
    }
    if (opens) scopes.pop();
  }
  walk(ast);
  return writes;
}

const CONTAINERS = new Set(['Map', 'Set', 'WeakMap', 'WeakSet', 'Array', 'Object']);

// A value others could change when it is exported: an object or array literal,
// or a new Map, Set… (Object.freeze(…) is a call and so no container).
function isContainer(node) {
  if (node?.type === 'ObjectExpression' || node?.type === 'ArrayExpression') return true;
  return node?.type === 'NewExpression' && node.callee.type === 'Identifier' && CONTAINERS.has(node.callee.name);
}

// Lines of module-level state: a top-level `let` or `var`, and an exported
// top-level container. A view's own nodes and timers belong in one object that
// its module keeps to itself.
function moduleState(ast) {
  const found = [];
  const containers = new Map();
  for (const st of ast.body) {
    const declaration = st.type === 'ExportNamedDeclaration' ? st.declaration : st;
    if (declaration?.type !== 'VariableDeclaration') continue;
    if (declaration.kind !== 'const') {
      found.push({ line: declaration.loc.start.line, what: `a module-level ${declaration.kind}` });
      continue;
    }
    for (const d of declaration.declarations) {
      if (!isContainer(d.init) || d.id.type !== 'Identifier') continue;
      if (st.type === 'ExportNamedDeclaration') {
        found.push({ line: d.loc.start.line, what: `an exported container ${d.id.name}` });
      } else containers.set(d.id.name, d.loc.start.line);
    }
  }
  for (const st of ast.body) {
    const names =
      st.type === 'ExportNamedDeclaration' && !st.source
        ? st.specifiers.map((s) => s.local.name)
        : st.type === 'ExportDefaultDeclaration' && st.declaration.type === 'Identifier'
          ? [st.declaration.name]
          : [];
    for (const name of names) {
      if (containers.has(name)) found.push({ line: st.loc.start.line, what: `an exported container ${name}` });
    }
    if (st.type === 'ExportDefaultDeclaration' && isContainer(st.declaration)) {
      found.push({ line: st.loc.start.line, what: 'an exported default container' });
    }
  }
  return found.sort((a, b) => a.line - b.line);
}

// The loops of a graph (Map of node to Set of nodes), each once, as the path
// from its smallest node round to it again.
function loopsOf(graph) {
  const loops = new Set();
  const walk = (start, node, path) => {
    for (const next of graph.get(node) ?? []) {
      if (next === start) loops.add([...path, start].join(' -> '));
      else if (next > start && !path.includes(next)) walk(start, next, [...path, next]);
    }
  };
  for (const start of [...graph.keys()].sort()) walk(start, start, [start]);
  return [...loops];
}

// Every fault of the tree below srcDir, as "path:line: what" lines.
export async function checkLayers(srcDir) {
  const root = resolve(srcDir);
  const faults = [];
  const featureImports = new Map();
  for (const file of await modulesUnder(root)) {
    const here = placeOf(root, file);
    if (here.layer < 0) {
      faults.push(`${here.path}:1: outside the layers ${LAYERS.join(', ')}`);
      continue;
    }
    const ast = parse(await readFile(file, 'utf8'), { ecmaVersion: 'latest', sourceType: 'module', locations: true });
    const modelNames = new Set();
    for (const { spec, line } of importsOf(ast)) {
      if (!spec.startsWith('.')) continue; // a package
      const target = resolve(dirname(file), spec);
      if (!target.startsWith(root + sep)) {
        faults.push(`${here.path}:${line}: imports ${spec} from outside the page's sources`);
        continue;
      }
      const there = placeOf(root, target);
      if (there.layer > here.layer) faults.push(`${here.path}:${line}: imports upward from ${there.path}`);
      else if (there.path === CORE_INTERFACE && here.layer !== 0) {
        faults.push(`${here.path}:${line}: uses the core interface directly; call the ground's command functions`);
      } else if (here.feature && there.feature && here.feature !== there.feature && !there.entry) {
        faults.push(
          `${here.path}:${line}: reaches into feature ${there.feature} (${there.path}); import its ${FEATURE_ENTRY}`,
        );
      }
      if (here.feature && there.feature && here.feature !== there.feature) {
        if (!featureImports.has(here.feature)) featureImports.set(here.feature, new Set());
        featureImports.get(here.feature).add(there.feature);
      }
    }
    if (here.layer !== LAYERS.indexOf('model')) {
      visit(ast, (node) => {
        if (node.type !== 'ImportDeclaration' || !node.source.value.startsWith('.')) return;
        const there = placeOf(root, resolve(dirname(file), node.source.value));
        if (there.layer !== LAYERS.indexOf('model')) return;
        for (const s of node.specifiers) modelNames.add(s.local.name);
      });
      for (const line of modelWrites(ast, modelNames))
        faults.push(`${here.path}:${line}: changes model state outside the model`);
      for (const { line, what } of moduleState(ast)) {
        faults.push(`${here.path}:${line}: keeps state in ${what}; state belongs to the model`);
      }
    }
  }
  for (const loop of loopsOf(featureImports)) faults.push(`features ${loop}: import each other in a loop`);
  return faults;
}

// Run by hand: node testing/layer-check.js [source folder]
if (process.argv[1] && realpathSync(resolve(process.argv[1])) === fileURLToPath(import.meta.url)) {
  const faults = await checkLayers(process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), '../src'));
  for (const fault of faults) console.log(fault);
  process.exitCode = faults.length ? 1 : 0;
}
