// Reads every module of a page source tree and reports what breaks its layers:
//   ground < model < features < start
// A module imports only from its own layer or lower ones; a feature reaches
// another feature only through that feature's entry module (index.js); and
// only the model writes the model's state, directly or through a name bound to
// it (`const tab = state.channels.get(name); tab.unread = 0` is a write too).
import { readdir, readFile } from 'node:fs/promises';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { parse } from 'acorn';

export const LAYERS = Object.freeze(['ground', 'model', 'features', 'start']);
export const FEATURE_ENTRY = 'index.js';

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

function modelWrites(ast, modelNames) {
  const bound = new Set(modelNames);
  // Names bound to model state, in the order they are declared.
  visit(ast, (node) => {
    if (node.type === 'VariableDeclarator' && node.id.type === 'Identifier' && node.init) {
      const root = rootName(node.init);
      if (root && bound.has(root) && node.init.type !== 'Identifier') bound.add(node.id.name);
      else if (root && bound.has(root)) bound.add(node.id.name);
    }
  });
  const writes = [];
  const hangsFromModel = (target) => target.type === 'MemberExpression' && bound.has(rootName(target));
  visit(ast, (node) => {
    if (node.type === 'AssignmentExpression' && hangsFromModel(node.left)) writes.push(node);
    else if (node.type === 'UpdateExpression' && hangsFromModel(node.argument)) writes.push(node);
    else if (node.type === 'CallExpression' && node.callee.type === 'MemberExpression') {
      const { object, property } = node.callee;
      if (MUTATORS.has(property.name) && bound.has(rootName(object)) && !modelNames.has(object.name)) writes.push(node);
      if (object.name === 'Object' && property.name === 'assign' && bound.has(rootName(node.arguments[0])))
        writes.push(node);
    }
  });
  return writes.map((node) => node.loc.start.line);
}

// Every fault of the tree below srcDir, as "path:line: what" lines.
export async function checkLayers(srcDir) {
  const root = resolve(srcDir);
  const faults = [];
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
      else if (here.feature && there.feature && here.feature !== there.feature && !there.entry) {
        faults.push(
          `${here.path}:${line}: reaches into feature ${there.feature} (${there.path}); import its ${FEATURE_ENTRY}`,
        );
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
    }
  }
  return faults;
}
