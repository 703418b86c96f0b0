#pragma once
// One entry of the array a host hands StaticProcessQueries, and the records
// StaticGetLightningBolts fills.
#include <cstddef>
#include <cstdint>

namespace vanto
{
	struct QueryRequest
	{
		// The one query type answered: a cloud point query.
		static constexpr int64_t kCloudPointQuery = 1001;

		int64_t type;
		int unused;
		float precipitation; // out
		int queryId;
		float position[3];
		bool valid; // out
	};

	static_assert(sizeof(QueryRequest) == 40);
	// Field offsets of the contract.
	static_assert(offsetof(QueryRequest, precipitation) == 12 && offsetof(QueryRequest, queryId) == 16 &&
	              offsetof(QueryRequest, position) == 20 && offsetof(QueryRequest, valid) == 32);

	struct LightningBoltRecord
	{
		int id; // within its storm; 0 when the record holds no strike
		float startMetres[3];
		float endMetres[3];
		float brightness; // the strike's brightness times the cloud density at its
		                  // start
		float colour[3];
		int notWritten;
	};

	static_assert(sizeof(LightningBoltRecord) == 48);
	// Field offsets of the contract.
	static_assert(offsetof(LightningBoltRecord, startMetres) == 4 && offsetof(LightningBoltRecord, endMetres) == 16 &&
	              offsetof(LightningBoltRecord, brightness) == 28 && offsetof(LightningBoltRecord, colour) == 32);
} // namespace vanto
