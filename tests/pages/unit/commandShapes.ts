// The pages' command map (the `Commands` interface of shared/bridge.ts) read
// with the TypeScript compiler: each command's argument keys and the shape of
// its reply, as plain data a test can send and compare.
//   const map = readCommandShapes();
//   map.set_overlay_layout.args.dpr  // { shape: { kind: 'number', nullable: false }, optional: true }
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

export type Shape =
  | { kind: 'string' | 'number' | 'boolean' | 'null' | 'other'; nullable: boolean }
  | { kind: 'array'; of: Shape; nullable: boolean }
  | { kind: 'object'; props: Record<string, Member>; nullable: boolean };

export interface Member {
  shape: Shape;
  optional: boolean;
}

export interface CommandShape {
  args: Record<string, Member>;
  reply: Shape;
}

export const bridgePath = fileURLToPath(new URL('../../../pages/src/shared/bridge.ts', import.meta.url));

function shapeOf(type: ts.Type, checker: ts.TypeChecker, at: ts.Node): Shape {
  if (type.isUnion()) {
    const parts = type.types.filter((t) => !(t.flags & (ts.TypeFlags.Null | ts.TypeFlags.Undefined)));
    const nullable = parts.length < type.types.length;
    // true | false is how the checker spells boolean.
    if (parts.length > 0 && parts.every((t) => t.flags & ts.TypeFlags.BooleanLiteral)) {
      return { kind: 'boolean', nullable };
    }
    if (parts.length === 1) return { ...shapeOf(parts[0], checker, at), nullable };
    if (parts.length === 0) return { kind: 'null', nullable: true };
    return { kind: 'other', nullable };
  }
  if (type.flags & ts.TypeFlags.Null) return { kind: 'null', nullable: true };
  if (type.flags & ts.TypeFlags.StringLike) return { kind: 'string', nullable: false };
  if (type.flags & ts.TypeFlags.NumberLike) return { kind: 'number', nullable: false };
  if (type.flags & ts.TypeFlags.BooleanLike) return { kind: 'boolean', nullable: false };
  if (checker.isTupleType(type)) {
    const elements = checker.getTypeArguments(type as ts.TypeReference);
    return { kind: 'array', of: elements.length > 0 ? shapeOf(elements[0], checker, at) : { kind: 'other', nullable: false }, nullable: false };
  }
  if (checker.isArrayType(type)) {
    const [element] = checker.getTypeArguments(type as ts.TypeReference);
    return { kind: 'array', of: shapeOf(element, checker, at), nullable: false };
  }
  if (type.flags & ts.TypeFlags.Object) {
    return { kind: 'object', props: membersOf(type, checker, at), nullable: false };
  }
  return { kind: 'other', nullable: false };
}

function membersOf(type: ts.Type, checker: ts.TypeChecker, at: ts.Node): Record<string, Member> {
  const members: Record<string, Member> = {};
  for (const symbol of type.getProperties()) {
    members[symbol.name] = {
      shape: shapeOf(checker.getTypeOfSymbolAtLocation(symbol, at), checker, at),
      optional: (symbol.flags & ts.SymbolFlags.Optional) !== 0,
    };
  }
  return members;
}

/** Every command of the map with its argument members and its reply shape. */
export function readCommandShapes(): Record<string, CommandShape> {
  const program = ts.createProgram([bridgePath], { strict: true, noEmit: true, target: ts.ScriptTarget.ES2022 });
  const checker = program.getTypeChecker();
  const source = program.getSourceFile(bridgePath);
  const map = source?.statements.find(
    (s): s is ts.InterfaceDeclaration => ts.isInterfaceDeclaration(s) && s.name.text === 'Commands',
  );
  if (!map) throw new Error(`no Commands interface in ${bridgePath}`);
  const commands: Record<string, CommandShape> = {};
  for (const command of checker.getTypeAtLocation(map).getProperties()) {
    const entry = checker.getTypeOfSymbolAtLocation(command, map);
    const member = (name: string): ts.Type => {
      const symbol = entry.getProperty(name);
      if (!symbol) throw new Error(`${command.name} has no ${name}`);
      return checker.getTypeOfSymbolAtLocation(symbol, map);
    };
    commands[command.name] = { args: membersOf(member('args'), checker, map), reply: shapeOf(member('reply'), checker, map) };
  }
  return commands;
}

/** A value of the shape, as a page would send it. */
export function sampleOf(shape: Shape): unknown {
  switch (shape.kind) {
    case 'string':
      return 'x';
    case 'number':
      return 1;
    case 'boolean':
      return true;
    case 'array':
      return [sampleOf(shape.of)];
    case 'object':
      return Object.fromEntries(Object.entries(shape.props).map(([key, m]) => [key, sampleOf(m.shape)]));
    default:
      return null;
  }
}

/** A value of another kind than the shape's, which no decoder of it takes. */
export function wrongKindFor(shape: Shape): unknown {
  return shape.kind === 'string' ? 1 : 'x';
}

/**
 * Where a reply value departs from the shape: the paths of keys that one of
 * them has and the other lacks (an absent value of a nullable or optional
 * member is fine). Empty when they agree.
 */
export function keyDifferences(shape: Shape, value: unknown, path = 'reply'): string[] {
  if (value === null || value === undefined) return shape.nullable || shape.kind === 'null' ? [] : [`${path} is null`];
  if (shape.kind === 'array') {
    if (!Array.isArray(value)) return [`${path} is no list`];
    return value.flatMap((item, i) => keyDifferences(shape.of, item, `${path}[${i}]`));
  }
  if (shape.kind === 'string' || shape.kind === 'number' || shape.kind === 'boolean') {
    return typeof value === shape.kind ? [] : [`${path} is no ${shape.kind}`];
  }
  if (shape.kind !== 'object') return [];
  if (typeof value !== 'object' || Array.isArray(value)) return [`${path} is no object`];
  const record = value as Record<string, unknown>;
  const differences: string[] = [];
  for (const [key, member] of Object.entries(shape.props)) {
    if (!(key in record)) {
      if (!member.optional) differences.push(`${path}.${key} missing`);
      continue;
    }
    differences.push(...keyDifferences(member.shape, record[key], `${path}.${key}`));
  }
  for (const key of Object.keys(record)) {
    if (!(key in shape.props)) differences.push(`${path}.${key} not in the map`);
  }
  return differences;
}
