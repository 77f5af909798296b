kestrel_bench(batch_bench LINKS kestrel_batch)
