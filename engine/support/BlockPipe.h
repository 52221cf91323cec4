#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

// Hands fixed-size blocks of samples from one producer thread to one consumer thread, so that
// consecutive stages of an offline render can run on different cores. A fixed pool of blocks
// circulates between the two: nothing is allocated after construction. Either side may abort
// the pipe; every wait then returns at once.
class BlockPipe
{
public:
    struct Block
    {
        std::vector<double> left, right, extra; // extra: one value per frame for a side result
        std::size_t count = 0;                  // frames in use
    };

    BlockPipe(std::size_t blockCount, std::size_t blockFrames)
        : blocks(blockCount), frames(blockFrames), empty(blockCount), full(blockCount)
    {
        for (Block& block : blocks)
        {
            block.left.resize(blockFrames);
            block.right.resize(blockFrames);
            block.extra.resize(blockFrames);
            empty.push_back(&block);
        }
    }

    BlockPipe(const BlockPipe&) = delete;
    BlockPipe& operator=(const BlockPipe&) = delete;

    std::size_t blockFrames() const noexcept { return frames; }

    // Producer: a block to fill; nullptr when the pipe was aborted.
    Block* acquire()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return aborted || !empty.empty(); });
        if (aborted)
            return nullptr;
        Block* block = empty.pop();
        block->count = 0;
        return block;
    }

    // Producer: hands a filled block on.
    void send(Block* block)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            full.push_back(block);
        }
        changed.notify_all();
    }

    // Producer: no more blocks will come.
    void finish()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        changed.notify_all();
    }

    // Producer side, frame by frame: fills blocks and hands each full one on.
    class Writer
    {
    public:
        explicit Writer(BlockPipe& pipeToFill) : pipe(pipeToFill) {}

        // One stereo frame; false when the pipe was aborted (the producer then stops).
        bool put(double left, double right)
        {
            if (block == nullptr && (block = pipe.acquire()) == nullptr)
                return false;
            block->left[block->count] = left;
            block->right[block->count] = right;
            if (++block->count == pipe.blockFrames())
            {
                pipe.send(block);
                block = nullptr;
            }
            return true;
        }

        // Hands on the last, partly filled block and ends the stream.
        void finish()
        {
            if (block != nullptr)
                pipe.send(block);
            block = nullptr;
            pipe.finish();
        }

    private:
        BlockPipe& pipe;
        Block* block = nullptr;
    };

    // Consumer: the next filled block; nullptr at the end of the stream or after an abort.
    Block* receive()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return aborted || finished || !full.empty(); });
        if (aborted || full.empty())
            return nullptr;
        Block* block = full.pop();
        return block;
    }

    // Consumer: gives a block back for refilling.
    void recycle(Block* block)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            empty.push_back(block);
        }
        changed.notify_all();
    }

    // Either side: stop the stream; every waiting or later call returns at once.
    void abort()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            aborted = true;
        }
        changed.notify_all();
    }

private:
    // A queue of block pointers in a fixed ring (it never holds more than the pool).
    class Queue
    {
    public:
        explicit Queue(std::size_t capacity) : slots(capacity) {}
        bool empty() const noexcept { return size == 0; }
        void push_back(Block* block) noexcept
        {
            slots[(head + size) % slots.size()] = block;
            ++size;
        }
        Block* pop() noexcept
        {
            Block* block = slots[head];
            head = (head + 1) % slots.size();
            --size;
            return block;
        }

    private:
        std::vector<Block*> slots;
        std::size_t head = 0;
        std::size_t size = 0;
    };

    std::vector<Block> blocks;
    std::size_t frames;
    Queue empty;
    Queue full;
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    bool aborted = false;
};
