/*
 * Walks backwards from each branch condition and switch selector to the uniform loads that feed
 * it. The Search constructor indexes the stores, calls and returns of the whole module and puts
 * the conditions on a worklist; Run then visits ids until the list is empty, each leading to the
 * ids its value is made from. The index must be complete before Run starts, since a value can come
 * from a function or block listed later. The order of execution is ignored: a store counts for a
 * load wherever it stands.
 */
#include "tools/EffectCompiler/Dxbc/BranchFeeds.h"

#include <map>
#include <vector>

namespace vanto::dxbc
{
	using namespace spirv;

	namespace
	{
		// Opcodes at which Visit stops without looking at their operands, so a uniform used only
		// as a texture coordinate is not reported.
		bool EndsSearch(uint16_t op)
		{
			switch (op)
			{
			case OpImageSampleImplicitLod: case OpImageSampleExplicitLod: case OpImageFetch: case OpImageGather:
			case OpImageRead: case OpImageQuerySizeLod: case OpImageQuerySize: case OpImageQueryLevels:
			case OpImageQuerySamples: case OpArrayLength: case OpVariable: case OpLabel: case OpFunction:
				return true;
			default:
				return op >= 227 && op <= 242; // atomics read memory, not the constant buffer
			}
		}

		// Calls step once for each id reached from start, depth first; step
		// pushes the ids that one leads to onto next.
		template <typename Step>
		void Reach(uint32_t start, Step &&step)
		{
			std::set<uint32_t> seen;
			std::vector<uint32_t> next{start};
			while (!next.empty())
			{
				const uint32_t id = next.back();
				next.pop_back();
				// insert tells whether the id is new, which also ends the walk on a cycle.
				if (seen.insert(id).second)
					step(id, next);
			}
		}

		class Search
		{
		public:
			explicit Search(const Module &module) : m(module)
			{
				for (const auto &[id, f] : m.functions)
					for (const auto &[label, b] : f.blocks)
					{
						for (const Instruction *in : b.body)
							Index(*in, id);
						if (b.terminator)
							Index(*b.terminator, id);
					}
			}

			// For a condition c = a > 0 with a loaded from a uniform block, work starts as {c};
			// visiting c pushes a and the constant, visiting a finds the Uniform variable behind
			// its pointer, and the result is {a}.
			std::set<uint32_t> Run()
			{
				while (!work.empty())
				{
					uint32_t id = work.back();
					work.pop_back();
					Visit(id);
				}
				return loads;
			}

		private:
			void Index(const Instruction &in, uint32_t function)
			{
				switch (in.opcode)
				{
				case OpStore:
					// A store is filed under the variable behind its pointer, so writing one
					// element counts for a load of any part of that variable.
					if (in.words.size() >= 2)
						for (uint32_t root : Roots(in.words[0]))
							stored[root].push_back(in.words[1]);
					break;
				case OpFunctionCall:
					calls[in.Arg(0)].push_back(&in);
					break;
				case OpReturnValue:
					if (!in.words.empty())
						returns[function].push_back(in.words[0]);
					break;
				case OpBranchConditional:
				case OpSwitch:
					if (!in.words.empty())
						work.push_back(in.words[0]);
					break;
				default:
					break;
				}
			}

			// The variables (or, failing that, the parameters) a pointer reaches.
			std::set<uint32_t> Roots(uint32_t pointer) const
			{
				std::set<uint32_t> roots;
				Reach(pointer, [&](uint32_t p, std::vector<uint32_t> &next) {
					const Instruction *d = m.Def(p);
					if (!d)
						return;
					if (d->opcode == OpAccessChain || d->opcode == OpInBoundsAccessChain || d->opcode == OpCopyObject)
						next.push_back(d->Arg(0));
					else
						roots.insert(p);
				});
				return roots;
			}

			// The arguments that callers pass for a parameter.
			std::vector<uint32_t> Arguments(uint32_t parameter) const
			{
				std::vector<uint32_t> args;
				for (const auto &[id, f] : m.functions)
					for (size_t i = 0; i < f.parameters.size(); ++i)
						if (f.parameters[i]->result == parameter)
						{
							// Operand 0 of a call is the function called, so parameter i is
							// matched by operand 1 + i.
							auto it = calls.find(id);
							if (it != calls.end())
								for (const Instruction *call : it->second)
									args.push_back(call->Arg(1 + i));
						}
				return args;
			}

			void Push(uint32_t id)
			{
				if (!visited.count(id))
					work.push_back(id);
			}

			// The values a load through a pointer may give.
			void FollowPointer(uint32_t load, uint32_t pointer)
			{
				// This walk crosses calls: a pointer parameter leads to the pointers its callers
				// pass, whose roots are searched in turn.
				Reach(pointer, [&](uint32_t p, std::vector<uint32_t> &next) {
					for (uint32_t root : Roots(p))
					{
						const Instruction *d = m.Def(root);
						if (!d)
							continue;
						if (d->opcode == OpFunctionParameter)
						{
							for (uint32_t a : Arguments(root))
								next.push_back(a);
							continue;
						}
						// Operand 0 of OpVariable is its storage class. What is recorded is the id
						// of the load, not of the variable.
						if (d->opcode == OpVariable && d->Arg(0) == Uniform)
							loads.insert(load);
						auto it = stored.find(root);
						if (it != stored.end())
							for (uint32_t v : it->second)
								Push(v);
					}
				});
			}

			void Visit(uint32_t id)
			{
				// An id can be queued twice before its first visit, so the test in Push is not
				// enough; this one also ends loops through phis.
				if (!visited.insert(id).second)
					return;
				const Instruction *d = m.Def(id);
				if (!d || !d->result || EndsSearch(d->opcode))
					return;
				switch (d->opcode)
				{
				case OpLoad:
					FollowPointer(id, d->Arg(0));
					return;
				case OpAccessChain:
				case OpInBoundsAccessChain:
					return;
				case OpFunctionCall:
				{
					// Only the returned values are followed here; the call's arguments come in
					// when the walk reaches a parameter of the callee.
					auto it = returns.find(d->Arg(0));
					if (it != returns.end())
						for (uint32_t v : it->second)
							Push(v);
					return;
				}
				case OpFunctionParameter:
					for (uint32_t a : Arguments(id))
						Push(a);
					return;
				default:
					// Every operand that names a value; a literal that happens to
					// equal an id only widens the set.
					for (size_t i = 0; i < d->ArgCount(); ++i)
						Push(d->Arg(i));
					return;
				}
			}

			const Module &m;
			std::map<uint32_t, std::vector<uint32_t>> stored;				  // variable -> values stored in it
			std::map<uint32_t, std::vector<const Instruction *>> calls;		  // function -> its calls
			std::map<uint32_t, std::vector<uint32_t>> returns;				  // function -> values it returns
			std::vector<uint32_t> work;
			std::set<uint32_t> visited, loads;
		};
	}

	std::set<uint32_t> FindBranchFeedingLoads(const Module &module)
	{
		return Search(module).Run();
	}
}
